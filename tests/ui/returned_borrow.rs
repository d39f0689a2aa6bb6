// A borrow of an argument returned where the elided return lifetime is `self`'s: the compiler
// reports it at the method, with labels at the references whose generated lifetimes it names,
// and a help in those names that the attribute's documentation explains and advises against.
// Older releases word the message otherwise ("associated function was supposed to ...").
// Needs rustc 1.75
use pinlift::pinlift;

#[pinlift]
pub trait Words {
    async fn first_word(&self, text: &str) -> &str;
}

pub struct Plain;

#[pinlift]
impl Words for Plain {
    async fn first_word(&self, text: &str) -> &str {
        text.split(' ').next().unwrap_or("")
    }
}
