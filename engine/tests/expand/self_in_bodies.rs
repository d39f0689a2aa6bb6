// `self` in a body stays as written, inside macros too, and the future owns the receiver.
#[pinlift]
impl Renaming for S {
    async fn uses(&self, y: u8) -> u8 {
        let total = self.x + self.y;
        println!("{} {}", self.x, "self");
        let f = |z| self.h(z);
        let g = async { self.x };
        fn inner(s: &S) -> u8 { s.x }
        macro_rules! get { () => { self.x }; }
        m!(self, fn);
        self::util::run();
        Self::f(self)
    }
}
