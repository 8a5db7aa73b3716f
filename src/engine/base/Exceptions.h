/*
 * Gives each kind of failure its own class under one base, itself a std::runtime_error, so a
 * handler can catch one kind, the whole family or std::exception. The inherited constructors take
 * the message text; two classes also supply a default one.
 */
#pragma once
// The host's exception types: every failure that reaches a caller is one of these.
#include <stdexcept>
#include <string>

namespace Engine {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ArgumentException : public Exception {
public:
    using Exception::Exception;
};

// Being an ArgumentException too, it must be caught before its base where a caller treats the two
// differently.
class ArgumentNullException : public ArgumentException {
public:
    using ArgumentException::ArgumentException;
};

class InvalidOperationException : public Exception {
public:
    using Exception::Exception;
};

class IndexOutOfRangeException : public Exception {
public:
    IndexOutOfRangeException() : Exception("Index was outside the bounds of the array.") {}
    using Exception::Exception;
};

class FormatException : public Exception {
public:
    using Exception::Exception;
};

class NotImplementedException : public Exception {
public:
    NotImplementedException() : Exception("The method or operation is not implemented.") {}
    using Exception::Exception;
};

class IOException : public Exception {
public:
    using Exception::Exception;
};

} // namespace Engine
