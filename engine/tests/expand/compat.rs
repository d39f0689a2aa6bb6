// What compiles when boxed by hand: callbacks, user lifetimes, `self` in macros and format
// strings, receivers that share `Self`, parameter attributes, unbound pattern parts.
#[pinlift]
trait Callbacks<'life1> {
    async fn each(&self, f: &(dyn Fn(&str) -> usize + Sync), g: fn(&u8) -> &u8) -> usize { f("") }
    async fn boxed(&self, f: Box<dyn for<'a> FnMut(&'a str, Cow<'_, str>) -> &'a str + Send>, x: &u8) {}
    async fn named<'life0>(&self, x: &'life0 str, y: &str, z: &'life1 str) {}
    async fn peek(self: Pin<&Self>) -> u8 { self.value() }
    async fn shared_arc(self: &Arc<Self>) -> u8 { self.value() }
}

#[pinlift]
impl Renaming for S {
    type Fut = impl Future<Output = u8>;
    async fn macros(&mut self) -> String {
        traced!(fn bump, { self.0 += 1; self.0 });
        m!(fn own(&self) -> u8 { self.0 } self);
        format!("{}", self::util::twice(self.0));
        write!(f, "{self:>8} {{self}} {0}", self);
        assert_eq!(self.0, 1, "{self:?} {selfish}");
        log!("{self}");
        format!("{self:?}")
    }
    async fn attrs(&self, #[allow(unused_variables)] a: String, #[expect(unused_variables)] b: u8,
                   #[cfg_attr(test, expect(unused_variables))] c: u8, #[::cfg(x)] #[doc = "d"] d: u8) {}
    async fn drops(&self, (id, _): (u8, Permit), S { guard: _, n }: S, _: Permit) {}
    async fn qualified() -> <X as Tr>::Self::Fut { ready() }
}
