#pragma once
// The error value of every set-up operation: a message and, optionally, the
// chain of causes that led to it. Its display text is the message alone.

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace varnel::platform {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message, std::vector<std::string> causes = {})
      : message_(std::move(message)), causes_(std::move(causes)) {}

  // The display text.
  const std::string& message() const { return message_; }
  // Outermost cause first.
  const std::vector<std::string>& causes() const { return causes_; }

  // A new error whose cause chain starts with this one's message.
  Error context(std::string outer) const {
    std::vector<std::string> chain{message_};
    chain.insert(chain.end(), causes_.begin(), causes_.end());
    return Error(std::move(outer), std::move(chain));
  }

  bool operator==(const Error&) const = default;

 private:
  std::string message_;
  std::vector<std::string> causes_;
};

// A value or an error.
template <typename T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// The result of an operation that yields nothing but may fail.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool ok_ = true;
};

}  // namespace varnel::platform
