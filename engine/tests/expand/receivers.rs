// The `Self` bound of default methods: what each receiver needs, less what the supertraits give.
#[pinlift]
trait Receivers: Send {
    async fn by_value(self) {}
    async fn by_mut_value(mut self) {}
    async fn shared(&self) {}
    async fn named(&'a self) {}
    async fn exclusive(&mut self) {}
    async fn boxed(self: Box<Self>) {}
    async fn typed_shared(self: &Self) {}
    async fn arc(self: Arc<Self>) {}
    async fn pinned(self: Pin<&mut Self>) {}
    async fn assoc() -> Self { Self::new() }
    async fn unused() {}
}

#[pinlift]
trait SyncOnly: ::core::marker::Sync + 'static {
    async fn shared(&self) {}
    async fn exclusive(&mut self) {}
    async fn arc(self: std::sync::Arc<Self>) {}
    async fn required(&self);
}
