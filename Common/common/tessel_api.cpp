#include "Common/common/tessel_api.h"

#include <boost/archive/iterators/dataflow_exception.hpp>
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
#include <unordered_set>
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
        if (count < 0 || count > kMaxArchivedCharacters)
            throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
        std::vector<char> characters(static_cast<std::size_t>(count) + 1, '\0');
        if (count > 0) {
            auto block =
                boost::serialization::make_binary_object(characters.data(), static_cast<std::size_t>(count));
            try {
                archive >> boost::serialization::make_nvp("characters", block);
            } catch (const boost::archive::iterators::dataflow_exception&) {
                // Damaged base64: one kind of failure for every damaged archive.
                throw boost::archive::archive_exception(
                    boost::archive::archive_exception::input_stream_error);
            }
        }
        text.assign(characters.data());
    }

    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

namespace {

// The archive form is one tracked object per text. Archives track objects by
// address, so the form must never depend on where a String's own state
// lives: a String saved, destroyed, and another made at the same address
// would be written as a back-reference to the first text. Each save
// therefore writes a copy that lives as long as the archive, whose address
// no later text can take.
struct SavedTexts
{
    std::vector<std::unique_ptr<String::Impl>> copies;
};

// Every text object an archive makes while loading belongs to the archive
// until it is destroyed, including one whose loading failed half-way; a
// String only copies the characters out. A later record that refers back
// to an object so finds it alive, and nothing is freed twice or leaked.
struct LoadedTexts
{
    std::vector<std::unique_ptr<String::Impl>> objects;
    std::unordered_set<const String::Impl*> addresses;
};

// Keys of the two helpers in an archive's helper collection.
char savedTextsKey;
char loadedTextsKey;

} // namespace

} // namespace TesselApi

namespace boost::serialization {

// Called by the archive with the memory of a text object it is about to
// load: construct it and hand it to the archive's own list at once.
template <class Archive>
void load_construct_data(Archive& archive, TesselApi::String::Impl* impl, const unsigned int)
{
    ::new (impl) TesselApi::String::Impl();
    try {
        auto& loaded = archive.template get_helper<TesselApi::LoadedTexts>(&TesselApi::loadedTextsKey);
        loaded.objects.reserve(loaded.objects.size() + 1);
        loaded.addresses.insert(impl);
        loaded.objects.emplace_back(impl);
    } catch (...) {
        delete impl;
        throw;
    }
}

} // namespace boost::serialization

namespace TesselApi {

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
    auto& saved = archive.template get_helper<SavedTexts>(&savedTextsKey);
    saved.copies.push_back(std::make_unique<Impl>(*d));
    const Impl* impl = saved.copies.back().get();
    archive << boost::serialization::make_nvp("scoped_ptr", impl);
}

template <class Archive> void String::load(Archive& archive, unsigned int)
{
    Impl* impl = nullptr;
    archive >> boost::serialization::make_nvp("scoped_ptr", impl);
    if (!impl) {
        d->text.clear();
        return;
    }
    // A damaged archive may refer back to an object that is no text of this
    // archive.
    const auto& loaded = archive.template get_helper<LoadedTexts>(&loadedTextsKey);
    if (loaded.addresses.count(impl) == 0)
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
    std::string text = impl->text;
    d->text.swap(text);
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
