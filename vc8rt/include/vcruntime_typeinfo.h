// type_info as msvcr80.dll exports it, with the cast failures built on std::exception.
//
// The compiler lays out every type descriptor as this class: the virtual table (which the
// support library defines, since the run-time exports none), a slot the run-time fills with the
// readable name, and the decorated name.
#pragma once
#include <vcruntime_exception.h>

// The list of readable names the run-time made for this module's descriptors; the support
// library frees them when the module goes.
struct __type_info_node {
    void* memory;
    __type_info_node* next;
};
extern "C++" __type_info_node __type_info_root_node;

class __declspec(dllimport) type_info {
public:
    virtual ~type_info();
    bool operator==(const type_info& other) const;
    bool operator!=(const type_info& other) const;
    int before(const type_info& other) const;
    // The readable name, made on first use and kept in `node`'s list.
    const char* name(__type_info_node* node = &__type_info_root_node) const;
    // The decorated name, as the compiler wrote it.
    const char* raw_name() const;

    type_info(const type_info&) = delete;
    type_info& operator=(const type_info&) = delete;

private:
    mutable void* readableName_;
    char decoratedName_[1];
};

namespace std {

using ::type_info;

class __declspec(dllimport) bad_cast : public exception {
public:
    bad_cast(const char* message = "bad cast");
    bad_cast(const bad_cast& other);
    virtual ~bad_cast();
};

class __declspec(dllimport) bad_typeid : public exception {
public:
    bad_typeid(const char* message = "bad typeid");
    bad_typeid(const bad_typeid& other);
    virtual ~bad_typeid();
};

}  // namespace std
