// Members as an editor has them while they are typed. One cut short (ending in neither `;` nor
// braces) is left out: the compiler reported it when it parsed the item. Another that does not
// read is written back as it came: in its place before a member that comes out as written or
// at the end, and after the last member that reads when a rewritten one follows it.
#[pinlift]
trait Typing {
    async fn get(&self) -> u8;
    async fn ne
    async fn put(&self, v: u8);
    pub async fn stray_visibility(&self);
    fn typo(&self) -> u8 x;
    async fn after_typo(&self);
    let x = 1;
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
    struct Stray;
}
