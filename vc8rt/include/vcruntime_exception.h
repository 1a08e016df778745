// std::exception as msvcr80.dll exports it, and the allocation failures built on it.
//
// libc++ configured for the Microsoft ABI takes these classes from the compiler's run-time
// instead of defining its own, so that an exception object has the run-time's layout (a
// virtual table, the message and whether the object owns it) and the run-time's members.
#pragma once

namespace std {

class __declspec(dllimport) exception {
public:
    exception() noexcept;
    // Keeps a copy of `message`, which the object frees.
    explicit exception(const char* const& message) noexcept;
    // Keeps `message` itself, which must outlive the object (a literal).
    exception(const char* const& message, int) noexcept;
    exception(const exception& other) noexcept;
    exception& operator=(const exception& other) noexcept;
    virtual ~exception() noexcept;
    virtual const char* what() const noexcept;

private:
    const char* message_;
    int ownsMessage_;
};

class bad_exception : public exception {
public:
    bad_exception() noexcept : exception("bad exception", 1) {}
};

class bad_alloc : public exception {
public:
    bad_alloc() noexcept : exception("bad allocation", 1) {}

private:
    friend class bad_array_new_length;
    explicit bad_alloc(const char* const message) noexcept : exception(message, 1) {}
};

class bad_array_new_length : public bad_alloc {
public:
    bad_array_new_length() noexcept : bad_alloc("bad array new length") {}
};

}  // namespace std
