#include "Common/common/tessel_api.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/binary_object.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>

#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace TesselApi {

Object::~Object() = default;

void* Object::operator new(std::size_t size) noexcept
{
    return std::malloc(size);
}

void Object::operator delete(void* memory) noexcept
{
    std::free(memory);
}

namespace {
constexpr int kMaxArchivedCharacters = 16 * 1024 * 1024;
}

struct String::Impl
{
    std::string text;
    // Set once a String owns an object that an archive made. The archive
    // hands the same object out again for a repeated (tracked) pointer; the
    // second String then copies it instead of owning it twice.
    bool adopted = false;
    // Set by load when the archive's count is refused. The load returns
    // normally so that the archive hands the object over (an exception thrown
    // inside it would leave the object with the archive, which never frees
    // it); String::load then frees it and throws.
    bool refused = false;

    template <class Archive> void save(Archive& archive, unsigned int) const
    {
        int count = static_cast<int>(text.size());
        archive << boost::serialization::make_nvp("count", count);
        if (count > 0) {
            const auto block = boost::serialization::make_binary_object(text.data(), text.size());
            archive << boost::serialization::make_nvp("characters", block);
        }
    }

    template <class Archive> void load(Archive& archive, unsigned int)
    {
        int count = 0;
        archive >> boost::serialization::make_nvp("count", count);
        // The count comes from a file: refuse what no text of ours can be
        // before allocating for it.
        if (count < 0 || count > kMaxArchivedCharacters) {
            refused = true;
            return;
        }
        std::vector<char> characters(static_cast<std::size_t>(count) + 1, '\0');
        if (count > 0) {
            auto block =
                boost::serialization::make_binary_object(characters.data(), static_cast<std::size_t>(count));
            archive >> boost::serialization::make_nvp("characters", block);
        }
        text.assign(characters.data());
    }

    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

String::String() : d(std::make_unique<Impl>()) {}

String::String(const char* text) : d(std::make_unique<Impl>())
{
    if (text)
        d->text = text;
}

String::String(const String& other) : String(other.c_str()) {}

String::~String() = default;

String& String::operator=(const String& other)
{
    if (this != &other)
        assign(other.c_str());
    return *this;
}

String& String::assign(const char* text)
{
    d->text = text ? text : "";
    return *this;
}

const char* String::c_str() const
{
    return d->text.c_str();
}

bool String::empty() const
{
    return d->text.empty();
}

std::size_t String::size() const
{
    return d->text.size();
}

bool String::operator==(const String& other) const
{
    return std::strcmp(c_str(), other.c_str()) == 0;
}

template <class Archive> void String::save(Archive& archive, unsigned int) const
{
    const Impl* impl = d.get();
    archive << boost::serialization::make_nvp("scoped_ptr", impl);
}

template <class Archive> void String::load(Archive& archive, unsigned int)
{
    Impl* impl = nullptr;
    archive >> boost::serialization::make_nvp("scoped_ptr", impl);
    if (impl && impl->refused) {
        delete impl;
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
    }
    if (!impl) {
        d = std::make_unique<Impl>();
    } else if (impl->adopted) {
        d = std::make_unique<Impl>();
        d->text = impl->text;
    } else {
        impl->adopted = true;
        d.reset(impl);
    }
}

template <class Archive> void String::serialize(Archive& archive, unsigned int version)
{
    boost::serialization::split_member(archive, *this, version);
}

template void String::serialize(boost::archive::text_oarchive&, unsigned int);
template void String::serialize(boost::archive::text_iarchive&, unsigned int);
template void String::serialize(boost::archive::xml_oarchive&, unsigned int);
template void String::serialize(boost::archive::xml_iarchive&, unsigned int);

template <typename T> struct List<T>::Impl
{
    std::list<T> items;
};

template <typename T> List<T>::List() : d(std::make_unique<Impl>()) {}

template <typename T> List<T>::List(const List& other) : d(std::make_unique<Impl>(*other.d)) {}

template <typename T> List<T>& List<T>::operator=(const List& other)
{
    if (this != &other)
        d->items = other.d->items;
    return *this;
}

template <typename T> List<T>::~List() = default;

template <typename T> void List<T>::push_back(const T& value)
{
    d->items.push_back(value);
}

template <typename T> T& List<T>::front()
{
    return d->items.front();
}

template <typename T> const T& List<T>::front() const
{
    return d->items.front();
}

template <typename T> std::size_t List<T>::size() const
{
    return d->items.size();
}

template <typename T> bool List<T>::empty() const
{
    return d->items.empty();
}

template class List<String>;

} // namespace TesselApi
