#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace plintha {

enum class SortDirection { ascending, descending };

// A list that is always sorted by a key of its elements. The sort is stable, so elements with
// equal keys keep the order in which they came, in either direction.
template <class Element, class Key>
class Sorted {
public:
    using KeyPath = std::function<Key(const Element&)>;

    Sorted(std::vector<Element> wrappedValue, KeyPath property, SortDirection direction)
        : array_(std::move(wrappedValue)), keyPath_(std::move(property)), direction_(direction) {
        sort();
    }

    const std::vector<Element>& wrappedValue() const { return array_; }

    Sorted& operator=(std::vector<Element> wrappedValue) {
        array_ = std::move(wrappedValue);
        sort();
        return *this;
    }

    // Applies `change` to the list, then sorts it again.
    template <class Change>
    void modify(Change&& change) {
        std::invoke(std::forward<Change>(change), array_);
        sort();
    }

    const KeyPath& keyPath() const { return keyPath_; }
    SortDirection direction() const { return direction_; }

private:
    void sort() {
        std::ranges::stable_sort(array_, [this](const Element& a, const Element& b) {
            return direction_ == SortDirection::ascending ? keyPath_(a) < keyPath_(b)
                                                          : keyPath_(b) < keyPath_(a);
        });
    }

    std::vector<Element> array_;
    KeyPath keyPath_;
    SortDirection direction_;
};

} // namespace plintha
