#pragma once

// Holds one protection of a native object: the object stays alive and so
// does its script object, for as long as the holder keeps it (the native
// context keeps the script handler object this way).

#include <utility>

namespace ostrel {

template<typename T>
class ScriptRef {
public:
    ScriptRef() = default;
    explicit ScriptRef(T* object) { assign(object); }
    ~ScriptRef() { reset(); }
    ScriptRef(const ScriptRef&) = delete;
    ScriptRef& operator=(const ScriptRef&) = delete;
    ScriptRef(ScriptRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    ScriptRef& operator=(ScriptRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    // Protects the new object, then unprotects the old one; the same object
    // changes nothing.
    void assign(T* object)
    {
        if (object == m_object)
            return;
        if (object)
            object->protect();
        T* old = std::exchange(m_object, object);
        if (old)
            old->unprotect();
    }
    void reset() { assign(nullptr); }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

template<typename T, typename U>
void assignProtectedObject(ScriptRef<T>& ref, U* object)
{
    ref.assign(object);
}

} // namespace ostrel
