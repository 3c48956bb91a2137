#pragma once

namespace ql::Pill {

// The tone of a small status label; the colours belong to the design layer.
enum class Tone { brass, ok, warn, bad, plain };

}  // namespace ql::Pill
