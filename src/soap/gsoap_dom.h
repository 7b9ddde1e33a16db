#pragma once
// A gSOAP context made for reading XML text into a DOM tree, and an iterator
// over a DOM element and the siblings that follow it.

#include <stdsoap2.h>

namespace gsoap_dom {

// Exactly a gSOAP context: input and output modes set, the four standard
// namespace rows in place, and the reader bounds of soap/reader_limits.h.
class parser : public soap
{
public:
    parser();
    explicit parser(int mode);
    parser(int imode, int omode);

    // A fresh context is initialised with the two modes; a live one only gets
    // them stored (the combined mode follows at the next receive or send).
    void parser_init(int imode, int omode);
};

// Walks an element and its later siblings; owns nothing.
class dom_sibling_iterator
{
public:
    explicit dom_sibling_iterator(soap_dom_element *start) : current_(start) {}
    ~dom_sibling_iterator() {}

    soap_dom_element *get() const { return current_; }
    soap_dom_element *next()
    {
        if (current_)
            current_ = current_->next;
        return current_;
    }
    bool last() const { return current_ == nullptr; }
    bool operator!=(const dom_sibling_iterator &other) const { return current_ != other.current_; }

private:
    soap_dom_element *current_;
};

}  // namespace gsoap_dom
