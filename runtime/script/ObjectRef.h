#pragma once

// Holds one reference to a native object. Taking a pointer adopts the
// reference the caller had (a new object's, or one another holder gave up
// with take()); the old object is released.

#include <type_traits>
#include <utility>

namespace ostrel {

template<typename T>
class ObjectRef {
public:
    ObjectRef() = default;
    explicit ObjectRef(T* adopted)
        : m_object(adopted)
    {
    }
    ~ObjectRef() { reset(); }
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    ObjectRef(ObjectRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    // A reference to a derived class passes as one to its base (a proxy as a BoundObject).
    template<typename U>
    requires std::is_convertible_v<U*, T*> ObjectRef(ObjectRef<U>&& other)
    noexcept
        : m_object(other.take())
    {
    }
    ObjectRef& operator=(ObjectRef&& other) noexcept
    {
        if (this != &other)
            *this = other.take();
        return *this;
    }
    // Adopts the new object's reference, then releases the old object.
    ObjectRef& operator=(T* adopted)
    {
        T* old = std::exchange(m_object, adopted);
        if (old)
            old->release();
        return *this;
    }

    // Adds a reference for this holder (the caller keeps its own).
    static ObjectRef retained(T* object)
    {
        if (object)
            object->retain();
        return ObjectRef(object);
    }

    void reset() { *this = nullptr; }
    // Hands the reference to the caller.
    T* take() { return std::exchange(m_object, nullptr); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

} // namespace ostrel
