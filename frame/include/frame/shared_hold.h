#pragma once
#include <new>

namespace frame {

// Ownership of one resource (a socket, a Windows Sockets start-up) held by a channel that the
// host may copy. Copies are member-wise, so a copy refers to the same resource as its original;
// this hold makes them share it: the resource is released exactly once, by whichever holder
// lets go of it last, in any order of destruction. A channel that was never copied keeps its
// resource alone with no bookkeeping; the count is made when the first copy is. Letting go
// never allocates, so an evaluation may replace what it holds.
//
// `Traits` gives `using Handle`, `static Handle Invalid()` and `static void Release(Handle)`.
template <typename Traits>
class SharedHold {
public:
    using Handle = typename Traits::Handle;

    SharedHold() = default;
    ~SharedHold() { Release(); }

    SharedHold(const SharedHold& other) { ShareFrom(other); }
    SharedHold& operator=(const SharedHold& other) {
        if (this != &other && !(share_ && share_ == other.share_)) {
            Release();
            ShareFrom(other);
        }
        return *this;
    }

    // Takes sole ownership of `handle`, letting go of anything held before.
    void Adopt(Handle handle) {
        Release();
        handle_ = handle;
        held_ = true;
    }

    // Lets go of the resource; it is released when no other holder keeps it.
    void Release() {
        if (!held_) return;
        held_ = false;
        Handle handle = handle_;
        handle_ = Traits::Invalid();
        if (share_) {
            Share* share = share_;
            share_ = nullptr;
            if (--share->holders > 0) return;
            delete share;
        }
        Traits::Release(handle);
    }

    // The resource held, or Traits::Invalid() when none is.
    Handle Get() const { return handle_; }

private:
    struct Share {
        int holders;
    };

    void ShareFrom(const SharedHold& other) {
        handle_ = other.handle_;
        held_ = other.held_;
        share_ = nullptr;
        if (!held_) return;
        if (!other.share_) other.share_ = new (std::nothrow) Share{1};
        if (!other.share_) {
            // Without a count the copy cannot share safely: it holds nothing and has no handle.
            held_ = false;
            handle_ = Traits::Invalid();
            return;
        }
        share_ = other.share_;
        ++share_->holders;
    }

    Handle handle_ = Traits::Invalid();
    bool held_ = false;
    mutable Share* share_ = nullptr;
};

}  // namespace frame
