// Syntax the compiler accepts behind features or in older editions, and syntax no grammar here
// reads: each expands, with `self` kept inside it.
#[pinlift]
impl Unstable for S {
    async fn blocks(&self) -> Option<u32> {
        let a: Option<u32> = try { self.get()? + 1 };
        let evens = gen move { yield self.0; };
        let pairs = async gen { yield self.1; };
        a
    }
    async fn patterns(&self, b: Box<u8>, c: &u8) -> u8 {
        let box n = b;
        match c { &0...9 => n, _ => self.0 }
    }
    async fn tail(&self, n: u32) -> Result<u32, E> {
        fn down(n: u32) -> u32 { if n == 0 { 0 } else { become down(n - 1) } }
        if n > self.0 { do yeet self.err(); }
        Ok(down(n))
    }
    async fn items(&self) -> u64 {
        trait Wide = Copy + Into<u64>;
        macro plus($e:expr) { $e + self.0 }
        plus!(1)
    }
    async fn bounds<J: Job<run(..): Send>>(&self, job: J) where J::run(..): Sync {}
    async fn unread(&self) -> u8 {
        frob self.a => self.b;
        let x = self.c ~~ self.d;
        struct Q<T: ~Copy> { a: T }
        self.e
    }
}
