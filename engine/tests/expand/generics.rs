// Generic parameters and the where-clause a rewritten signature ends with.
#[pinlift(?Send)]
trait Generic<'t> {
    async fn g<'a, T>(x: &'a T, y: &str) -> R;
    async fn bounded<T: Clone + Send>(x: T);
    async fn lifetimes<'a: 'b, 'b>(x: &'a u8, y: &'b u8);
    async fn first_use<'r, 'a, 'b, T>(&self, x: &'b u8, y: &'a T, z: &u8) -> &'r u8;
    async fn cfg_param<#[cfg(x)] T: Clone>(x: T);
    async fn konst<const N: usize>(x: [u8; N]);
    async fn trailing<T>(x: T) where T: Clone,;
    async fn elided(&self, a: &str, b: Foo<'_>);
    async fn outer(&self, x: &'t str, y: &'t str) -> &'t str;
    async fn empty();
}
