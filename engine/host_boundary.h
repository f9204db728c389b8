#pragma once

// The SCAN_ calls are the library's boundary with the host: nothing is thrown
// across it. Work that can throw (running out of memory above all, in a window,
// a message box or a profile read) runs inside one of these.


namespace pelvane {

// The answer of `work`, or `failed` when it throws anything.
template <typename Result, typename Work>
Result nothingEscapes(Result failed, Work&& work) noexcept {
  try {
    return work();
  } catch (...) {
    return failed;
  }
}

// Runs `work` for a call that answers nothing; what it throws is dropped.
template <typename Work>
void nothingEscapes(Work&& work) noexcept {
  try {
    work();
  } catch (...) {
  }
}

}  // namespace pelvane
