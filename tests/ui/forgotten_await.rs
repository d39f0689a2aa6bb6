// Futures called for and never awaited: one warning each, saying that a future does nothing
// unless awaited, and no help that would drop it.
use pinlift::pinlift;

#[pinlift]
pub trait Store {
    async fn put(&self, key: &str, value: String);
}

pub async fn save(store: &dyn Store) {
    store.put("k", String::new());
}

pub async fn save_in<S: Store>(store: &S) {
    store.put("k", String::new());
}
