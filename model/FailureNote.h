#pragma once

#include <exception>
#include <string>

namespace ql {

// What a failed job tells the person (`note`, a sentence with what to do)
// and what goes to the log (`detail`, the library's own text).
struct FailureNote {
    std::string note;
    std::string detail;

    // The Center's and the service's errors already speak to the person;
    // file-system, network and other library errors are put into words here.
    static FailureNote of(const std::exception& e);
    static FailureNote unknown();
};

}  // namespace ql
