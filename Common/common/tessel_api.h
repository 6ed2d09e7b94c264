#pragma once
// The core value types of the foundation library: the base of its reference
// types, its text type and a list of texts. Each keeps its state behind one
// private pointer so that its own layout does not change with what it holds.
// Text is 8-bit, UTF-8 in this system.

#include <cstddef>
#include <memory>

namespace TesselApi {

// Base of the library's reference types (exception, buffer, data types).
// Objects of derived classes live on the C heap; a failed allocation yields a
// null pointer from `new`, not an exception.
class Object
{
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory) noexcept;
};

// The text of every log record and exception. Copies are deep; a text ends at
// its first NUL, also when it comes from an archive.
class String
{
public:
    String();
    String(const char* text); // NOLINT: texts convert implicitly, as literals do
    String(const String& other);
    virtual ~String();

    String& operator=(const String& other);
    String& assign(const char* text);

    const char* c_str() const;
    bool empty() const;
    std::size_t size() const;
    bool operator==(const String& other) const;
    bool operator!=(const String& other) const { return !(*this == other); }

    // Boost.Serialization archive form (text and XML archives): the private
    // state as one tracked pointer named "scoped_ptr", holding the character
    // count and the characters as one binary block.
    template <class Archive> void save(Archive& archive, unsigned int version) const;
    template <class Archive> void load(Archive& archive, unsigned int version);
    template <class Archive> void serialize(Archive& archive, unsigned int version);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// A list of texts in insertion order.
template <typename T> class List
{
public:
    List();
    List(const List& other);
    List& operator=(const List& other);
    virtual ~List();

    void push_back(const T& value);
    // The first element; the list must not be empty.
    T& front();
    const T& front() const;
    std::size_t size() const;
    bool empty() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

extern template class List<String>;

} // namespace TesselApi
