// Which trait members are rewritten, and the attributes each rewritten one gains.
#[pinlift]
pub trait Store: Sync {
    const LIMIT: usize;
    type Key;

    /// Reads one value.
    #[must_use]
    async fn get(&self, key: &str) -> Option<String>;

    #[allow(unused_variables)]
    async fn put(&self, key: Self::Key, value: String) {
        let _ = value;
    }

    async fn make() -> u8 {
        Self::helper()
    }

    async fn plain(x: u8) -> u8 {
        x
    }

    fn helper() -> u8 {
        0
    }

    declare!();
}
