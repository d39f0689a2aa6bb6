// The shapes of a rewritten body, by return type.
#[pinlift]
trait Bodies {
    async fn unit() {
        work();
    }
    async fn explicit_unit() -> () {
        work();
    }
    async fn iter() -> impl Iterator<Item = u8> {
        0..1
    }
    async fn nested() -> Vec<impl Display> {
        vec![]
    }
    async fn diverges() -> u8 {
        loop {}
    }
    async fn fut() -> Self::Fut {
        todo!()
    }
}

#[pinlift]
impl Bodies for S {
    async fn fut() -> Self::Fut {
        ready()
    }
    async fn fut_self(&self) -> Self::Fut {
        ready()
    }
    async fn fut_ref(x: &u8) -> Self::Fut {
        ready()
    }
    async fn qualified() -> <Self as Bodies>::Fut {
        ready()
    }
    async fn other() -> Self::Other {
        ready()
    }
    async fn inner_attrs(&self) {
        #![allow(unused)]
        let x = self.x;
    }
    type Fut = impl Future<Output = ()>;
    type Other = Ready<()>;
}
