#pragma once
//! The error that stops the start of the service when a configuration value is unusable.

#include <stdexcept>
#include <string>

namespace zorvel::config {

/// A configuration value of the wrong type; the message names the field and where the value came from.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace zorvel::config
