/*
 * Stores callbacks in a shared vector that is never modified once published. Add and Remove copy
 * it, change the copy and swap the pointer, so calls walking an earlier snapshot are undisturbed.
 * The constructor's first entry fixes the signature that later entries must have. Nothing here
 * locks, so changes from several threads need outside ordering.
 */
#include "events/CallbackChain.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "engine/base/Exceptions.h"

namespace Corvane {

CallbackChain::CallbackChain(Entry first) : m_entries(std::make_shared<const Entries>(Entries{std::move(first)})) {}

void CallbackChain::Add(Entry entry) {
    const Entries& current = *m_entries;
    // Both parts are compared, so a known key with another signature is no duplicate and goes on
    // to throw below.
    const bool known = std::any_of(current.begin(), current.end(), [&](const Entry& e) {
        return e.signature == entry.signature && e.key == entry.key;
    });
    if (known) return;
    CheckSignature(entry.signature, "add");
    auto next = std::make_shared<Entries>(current);
    next->push_back(std::move(entry));
    m_entries = std::move(next);
}

void CallbackChain::Remove(std::type_index signature, const Engine::DelegateKey& key) {
    // Checked before the search, so a wrong signature throws even when the key is not in the
    // chain.
    CheckSignature(signature, "remove");
    const Entries& current = *m_entries;
    auto last = std::find_if(current.rbegin(), current.rend(), [&](const Entry& e) { return e.key == key; });
    if (last == current.rend()) return;
    auto next = std::make_shared<Entries>(current);
    // Turns the reverse iterator into an index: in a chain of 3 with the match at index 1, the
    // distance to rend is 2, less 1 gives 1.
    next->erase(next->begin() + (std::distance(last, current.rend()) - 1));
    m_entries = std::move(next);
}

void CallbackChain::CheckSignature(std::type_index signature, const char* what) const {
    if (signature == this->signature()) return;
    throw Engine::ArgumentException(std::string("cannot ") + what + " a callback of type " +
                                    SignatureName(signature) + " on a key whose callbacks are of type " +
                                    SignatureName(this->signature()));
}

void CallbackChain::ThrowCallMismatch(std::type_index callback, std::type_index call) {
    throw Engine::InvalidOperationException("a call of type " + SignatureName(call) +
                                            " reached a callback of type " + SignatureName(callback));
}

std::string CallbackChain::SignatureName(std::type_index signature) {
    int status = 0;
    char* readable = abi::__cxa_demangle(signature.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : signature.name();
    // The demangler allocates with malloc, and the text has been copied by now; freeing null after
    // a failure does nothing.
    std::free(readable);
    // Spell the text type as the code does, not as the library defines it.
    const std::string longForm = "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >";
    for (auto at = name.find(longForm); at != std::string::npos; at = name.find(longForm, at))
        name.replace(at, longForm.size(), "std::string");
    return name;
}

} // namespace Corvane
