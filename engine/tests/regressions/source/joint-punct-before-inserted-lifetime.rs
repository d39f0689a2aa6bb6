#[pinlift] trait Generic<'t> { async fn cfg_param<#[cfg(x)] T: Clone>(x: T); async fn outer(&self, x: &'t str) -> &'t str; }
