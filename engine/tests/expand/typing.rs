// Members as an editor has them while they are typed. The one that does not read comes out as
// written: in its place at the end, after the last member that reads when a rewritten one
// follows it, and in its place before one that comes out as written.
#[pinlift]
trait Typing {
    async fn get(&self) -> u8;
    async fn ne
    async fn put(&self, v: u8);
    pub async fn stray_visibility(&self);
    async fn new_thing(&self)
    fn plain(&self) -> u8;
    async fn half(&self, v: u8) ->
}

#[pinlift]
impl Typing for S {
    async fn get(&self) -> u8 {
        self.0
    }
    async fn new_thing(&self)
    async fn put(&self, v: u8) {}
    pub
}
