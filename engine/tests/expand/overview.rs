// One method through the whole expansion.
#[pinlift]
impl Tr for S {
    async fn get(&self, x: u8) -> u8 {
        self.v + x
    }
}
