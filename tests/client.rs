// A client shaped like real users' code: a connection trait with a dozen async methods (default
// bodies built on the required ones, shared and exclusive receivers, borrowed arguments and
// returns, generic helpers), two implementations, used through `Box<dyn _>` and `Arc<dyn _>`
// from several threads.

#![deny(warnings)]

mod common;

use common::{block_on, yield_now};
use pinlift::pinlift;
use std::collections::BTreeMap;
use std::fmt;
use std::sync::{Arc, Mutex};
use std::thread;

#[derive(Debug, Clone, PartialEq)]
pub enum Error {
    NotFound(String),
    Closed,
    Rejected { code: u16, reason: String },
}

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        match self {
            Error::NotFound(key) => write!(f, "not found: {key}"),
            Error::Closed => f.write_str("connection closed"),
            Error::Rejected { code, reason } => write!(f, "rejected ({code}): {reason}"),
        }
    }
}

pub type Result<T> = std::result::Result<T, Error>;

#[derive(Debug, Clone, PartialEq)]
pub struct Row {
    pub key: String,
    pub value: Vec<u8>,
    pub version: u64,
}

#[pinlift]
pub trait Connection: Send + Sync {
    /// The server's name, without waiting.
    fn name(&self) -> &str;

    async fn ping(&self) -> Result<()>;
    async fn fetch(&self, key: &str) -> Result<Row>;
    async fn store(&self, key: &str, value: &[u8]) -> Result<u64>;
    async fn remove(&self, key: &str) -> Result<bool>;
    async fn keys(&self, prefix: &str) -> Result<Vec<String>>;
    async fn close(&mut self) -> Result<()>;

    async fn fetch_value(&self, key: &str) -> Result<Vec<u8>> {
        Ok(self.fetch(key).await?.value)
    }

    async fn fetch_text(&self, key: &str) -> Result<String> {
        let bytes = self.fetch_value(key).await?;
        String::from_utf8(bytes).map_err(|e| Error::Rejected { code: 422, reason: e.to_string() })
    }

    async fn fetch_or<'a>(
        &self,
        key: &str,
        fallback: &'a [u8],
    ) -> Result<std::borrow::Cow<'a, [u8]>> {
        match self.fetch(key).await {
            Ok(row) => Ok(std::borrow::Cow::Owned(row.value)),
            Err(Error::NotFound(_)) => Ok(std::borrow::Cow::Borrowed(fallback)),
            Err(e) => Err(e),
        }
    }

    async fn store_many(&self, rows: &[(&str, &[u8])]) -> Result<Vec<u64>> {
        let mut versions = Vec::with_capacity(rows.len());
        for (key, value) in rows {
            versions.push(self.store(key, value).await?);
        }
        Ok(versions)
    }

    async fn dump(&self, prefix: &str) -> Result<BTreeMap<String, Vec<u8>>> {
        let mut out = BTreeMap::new();
        for key in self.keys(prefix).await? {
            let value = self.fetch_value(&key).await?;
            out.insert(key, value);
        }
        Ok(out)
    }

    async fn store_json<T: fmt::Debug + Sync>(&self, key: &str, value: &T) -> Result<u64>
    where
        Self: Sized,
    {
        let text = format!("{value:?}");
        self.store(key, text.as_bytes()).await
    }

    async fn reconnect(&mut self) -> Result<()> {
        self.close().await?;
        self.ping().await
    }
}

/// A connection to a map behind a lock, shared by its clones.
#[derive(Clone, Default)]
pub struct InMemory {
    rows: Arc<Mutex<BTreeMap<String, Row>>>,
    closed: bool,
}

#[pinlift]
impl Connection for InMemory {
    fn name(&self) -> &'static str {
        "memory"
    }

    async fn ping(&self) -> Result<()> {
        yield_now().await;
        Ok(())
    }

    async fn fetch(&self, key: &str) -> Result<Row> {
        if self.closed {
            return Err(Error::Closed);
        }
        yield_now().await;
        let rows = self.rows.lock().unwrap();
        rows.get(key).cloned().ok_or_else(|| Error::NotFound(key.to_string()))
    }

    async fn store(&self, key: &str, value: &[u8]) -> Result<u64> {
        yield_now().await;
        let mut rows = self.rows.lock().unwrap();
        let version = rows.get(key).map_or(1, |row| row.version + 1);
        rows.insert(key.to_string(), Row { key: key.to_string(), value: value.to_vec(), version });
        Ok(version)
    }

    async fn remove(&self, key: &str) -> Result<bool> {
        Ok(self.rows.lock().unwrap().remove(key).is_some())
    }

    async fn keys(&self, prefix: &str) -> Result<Vec<String>> {
        let rows = self.rows.lock().unwrap();
        Ok(rows.keys().filter(|k| k.starts_with(prefix)).cloned().collect())
    }

    async fn close(&mut self) -> Result<()> {
        self.closed = true;
        Ok(())
    }

    async fn reconnect(&mut self) -> Result<()> {
        self.closed = false;
        self.ping().await
    }
}

/// A connection that refuses writes under a size limit and records what it was asked.
pub struct Guarded<C> {
    inner: C,
    limit: usize,
    log: Mutex<Vec<String>>,
}

#[pinlift]
impl<C: Connection> Connection for Guarded<C> {
    fn name(&self) -> &'static str {
        "guarded"
    }

    async fn ping(&self) -> Result<()> {
        self.inner.ping().await
    }

    async fn fetch(&self, key: &str) -> Result<Row> {
        self.log.lock().unwrap().push(format!("fetch {key}"));
        self.inner.fetch(key).await
    }

    async fn store(&self, key: &str, value: &[u8]) -> Result<u64> {
        if value.len() > self.limit {
            return Err(Error::Rejected { code: 413, reason: format!("{} bytes", value.len()) });
        }
        self.log.lock().unwrap().push(format!("store {key}"));
        self.inner.store(key, value).await
    }

    async fn remove(&self, key: &str) -> Result<bool> {
        self.inner.remove(key).await
    }

    async fn keys(&self, prefix: &str) -> Result<Vec<String>> {
        self.inner.keys(prefix).await
    }

    async fn close(&mut self) -> Result<()> {
        self.inner.close().await
    }
}

#[test]
fn a_boxed_connection_runs_every_method() {
    let mut conn: Box<dyn Connection> = Box::new(InMemory::default());
    assert_eq!(conn.name(), "memory");
    block_on(conn.ping()).unwrap();
    assert_eq!(
        block_on(conn.store_many(&[("a/1", b"one"), ("a/2", b"two"), ("b/1", b"x")])),
        Ok(vec![1, 1, 1])
    );
    assert_eq!(block_on(conn.store("a/1", b"uno")), Ok(2));
    assert_eq!(block_on(conn.fetch_text("a/1")), Ok("uno".to_string()));
    assert_eq!(block_on(conn.fetch_or("zz", b"dflt")).unwrap().as_ref(), b"dflt");
    let dump = block_on(conn.dump("a/")).unwrap();
    assert_eq!(dump.keys().collect::<Vec<_>>(), vec!["a/1", "a/2"]);
    assert_eq!(block_on(conn.remove("b/1")), Ok(true));
    block_on(conn.close()).unwrap();
    assert_eq!(block_on(conn.fetch("a/1")), Err(Error::Closed));
    block_on(conn.reconnect()).unwrap();
    assert_eq!(block_on(conn.fetch("a/2")).unwrap().version, 1);
}

#[test]
fn a_shared_connection_serves_threads() {
    let conn: Arc<dyn Connection> =
        Arc::new(Guarded { inner: InMemory::default(), limit: 8, log: Mutex::new(Vec::new()) });
    let workers: Vec<_> = (0..4)
        .map(|i| {
            let conn = Arc::clone(&conn);
            thread::spawn(move || {
                let key = format!("k{i}");
                block_on(conn.store(&key, key.as_bytes())).unwrap();
                block_on(conn.fetch_text(&key)).unwrap()
            })
        })
        .collect();
    let mut seen: Vec<String> = workers.into_iter().map(|w| w.join().unwrap()).collect();
    seen.sort();
    assert_eq!(seen, vec!["k0", "k1", "k2", "k3"]);
    let refused = block_on(conn.store("big", b"0123456789"));
    assert_eq!(refused, Err(Error::Rejected { code: 413, reason: "10 bytes".to_string() }));
    assert_eq!(refused.unwrap_err().to_string(), "rejected (413): 10 bytes");
}

#[test]
fn generic_helpers_on_concrete_connections() {
    let conn = InMemory::default();
    assert_eq!(block_on(conn.store_json("cfg", &vec![1, 2])), Ok(1));
    assert_eq!(block_on(conn.fetch_text("cfg")), Ok("[1, 2]".to_string()));
}
