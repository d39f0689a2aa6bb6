// Argument patterns: kept, stripped of `ref`/`mut`, or named by position.
#[pinlift]
impl Patterns for S {
    async fn idents(mut x: u8, ref y: u8, mut z: &u8) {}
    async fn tuple(&self, (a, b): (u8, u8), (mut c, d): (u8, u8)) {}
    // What binds every part stays in the signature; the rest is named by position.
    async fn whole(&self, Point { x, y: (a, mut b) }: Point, Wrap(w): Wrap, [p, q]: [u8; 2], (&r, (s)): (&u8, u8), (): ()) {}
    async fn partial(&self, (ref a, b): (u8, u8), Point { x, .. }: Point, [f, ..]: [u8; 3], (t, _): (u8, u8), ((u @ (v, w)), z): ((u8, u8), u8)) {}
    async fn wild(_: u8, &(a, b): &(u8, u8), x @ Some(_): Option<u8>) {}
    async fn attrs(#[cfg(feature = "a")] y: u8, #[cfg_attr(test, allow(dead_code))] z: u8, w: (&u8)) {}
    async fn impls(x: impl Display, y: &impl Display, z: Vec<impl Display>) {}
    async unsafe fn qualifiers(self) {}
    async extern "C" fn abi(mut self: Box<Self>) {}
}
