// Expectations of the lints that the expansion allows, written where the user's own code trips
// them, on methods, on the trait or impl and on an argument: each must be met as it is without
// the attribute.
#![allow(dead_code)]

use pinlift::pinlift;

#[pinlift]
trait Tripped {
    async fn underscored(&self, _x: u8) -> u8;
    async fn no_effect(&self);
    #[expect(clippy::type_complexity)]
    async fn complex(
        &self,
        f: Vec<
            Box<
                dyn Fn(Vec<(u8, String)>) -> Option<Vec<(u8, Box<dyn Fn(u8) -> u8 + Send>)>> + Send,
            >,
        >,
    );
    #[expect(clippy::type_repetition_in_bounds)]
    async fn repeated<T>(&self, t: T) -> T
    where
        T: Clone,
        T: Send + 'static;
    async fn unit(&self) -> usize;
    async fn shadowed(&self, x: u8) -> u8;
    async fn diverging(&self, flag: bool) -> bool;
    async fn nested(&self) -> u8;
    async fn reassigned(self) -> u8
    where
        Self: Sized;
    async fn through_cfg_attr(&self, _y: u8) -> u8;
    async fn on_a_pattern(&self, pair: (u8, String));
}

struct Trips(u8);

#[pinlift]
impl Tripped for Trips {
    #[expect(clippy::used_underscore_binding)]
    async fn underscored(&self, _x: u8) -> u8 {
        _x + 1
    }

    #[expect(clippy::no_effect_underscore_binding)]
    async fn no_effect(&self) {
        let _y = 1 + 2;
    }

    // The trait's declaration is where this lint fires, not its impl.
    async fn complex(
        &self,
        f: Vec<
            Box<
                dyn Fn(Vec<(u8, String)>) -> Option<Vec<(u8, Box<dyn Fn(u8) -> u8 + Send>)>> + Send,
            >,
        >,
    ) {
        assert!(f.is_empty());
    }

    #[expect(clippy::type_repetition_in_bounds)]
    async fn repeated<T>(&self, t: T) -> T
    where
        T: Clone,
        T: Send + 'static,
    {
        t
    }

    #[expect(clippy::let_unit_value)]
    async fn unit(&self) -> usize {
        let mut v = vec![self.0];
        let cleared = v.clear();
        assert_eq!(cleared, ());
        v.len()
    }

    #[expect(clippy::shadow_same)]
    async fn shadowed(&self, x: u8) -> u8 {
        let x = &x;
        *x + 1
    }

    #[expect(clippy::diverging_sub_expression)]
    async fn diverging(&self, flag: bool) -> bool {
        let checked = flag || return false;
        !checked
    }

    #[expect(clippy::async_yields_async)]
    async fn nested(&self) -> u8 {
        let inner = async { async { 1 } }.await;
        inner.await
    }

    #[expect(unused_assignments)]
    async fn reassigned(mut self) -> u8 {
        let mut n = 0;
        n = 2;
        self.0 += n;
        self.0
    }

    #[cfg_attr(all(), expect(clippy::used_underscore_binding))]
    async fn through_cfg_attr(&self, _y: u8) -> u8 {
        _y
    }

    // Not a lint the expansion allows, but one that its rebinding of the argument must not
    // leave unmet.
    async fn on_a_pattern(&self, #[expect(unused_variables)] (n, _): (u8, String)) {}
}

// An expectation on the impl holds for each of its methods.
#[pinlift]
trait Plain {
    async fn first(&self, _a: u8) -> u8;
    async fn second(&self) -> u8;
}

#[pinlift]
#[expect(clippy::used_underscore_binding)]
impl Plain for Trips {
    async fn first(&self, _a: u8) -> u8 {
        _a
    }

    async fn second(&self) -> u8 {
        self.0
    }
}
