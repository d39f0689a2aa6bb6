// A struct is neither a trait nor an impl: the error points at `struct`.
use pinlift::pinlift;

#[pinlift]
struct Plain;
