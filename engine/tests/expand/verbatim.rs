// Functions without a body in an impl block.
#[pinlift]
impl Verbatim for S {
    async fn f(&self);
    #[doc = "x"]
    pub(crate) default async unsafe fn g(&self) -> u8;
    fn h(&self);
}
