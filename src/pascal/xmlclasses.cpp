// The XML classes scripts see, on pugixml. Every element, element list and attribute a script
// receives is a small reference that keeps its document alive, so freeing the document
// while references remain never leaves them dangling.

#include "pascal/interpreter.h"
#include "pascal/units.h"

#include <pugixml.hpp>

#include <memory>
#include <sstream>

namespace vgc::pascal {

namespace {

using Doc = std::shared_ptr<pugi::xml_document>;

// The host object behind each TJvSimpleXml. Loads replace the pointer rather than the document it
// points to, so references made earlier keep their own document.
struct XmlDocHost
{
    // It starts as an empty document, not null, so Root and SaveToString work before anything is
    // loaded.
    Doc doc = std::make_shared<pugi::xml_document>();
};

struct NodeRef // an element, or the element whose children/attributes a list stands for
{
    // The shared owner keeps the document alive for as long as this reference exists; pugi node
    // handles only point into it.
    Doc doc;
    pugi::xml_node node;
};

struct AttrRef
{
    Doc doc;
    pugi::xml_attribute attr;
};

// These helpers cast the host pointer a method or property receives. NodeRef backs element,
// element-list and property-list objects, and AttrRef backs TJvSimpleXmlProp.
NodeRef &node(void *p) { return *static_cast<NodeRef *>(p); }
AttrRef &attr(void *p) { return *static_cast<AttrRef *>(p); }

// A null pugi node becomes nil, so a missing child, parent or named item reads as nil in the
// script. Each non-null node gets a fresh NodeRef that shares doc.
void setElement(Value &out, const Doc &doc, pugi::xml_node n)
{
    if (!n)
        out.setNil();
    else
        out.setObject(new NodeRef{doc, n}, "TJvSimpleXmlElemClassic");
}

void setAttribute(Value &out, const Doc &doc, pugi::xml_attribute a)
{
    if (!a)
        out.setNil();
    else
        out.setObject(new AttrRef{doc, a}, "TJvSimpleXmlProp");
}

// Only element children count, so text and comment nodes never take an index. With children text,
// <a>, comment, <b>, index 1 gives <b>. A negative or too large index matches nothing and raises
// EListError.
pugi::xml_node elementAt(pugi::xml_node parent, int64_t index)
{
    int64_t i = 0;
    for (pugi::xml_node c : parent.children())
        if (c.type() == pugi::node_element && i++ == index)
            return c;
    throw ScriptException("List index out of bounds (" + std::to_string(index) + ")", "EListError");
}

// This is the same walk as elementAt, but every attribute counts.
pugi::xml_attribute attributeAt(pugi::xml_node parent, int64_t index)
{
    int64_t i = 0;
    for (pugi::xml_attribute a : parent.attributes())
        if (i++ == index)
            return a;
    throw ScriptException("List index out of bounds (" + std::to_string(index) + ")", "EListError");
}

// The name must match exactly. When no element matches, the result is a null node, which callers
// turn into nil or ignore.
pugi::xml_node childNamed(pugi::xml_node parent, const std::string &name)
{
    for (pugi::xml_node c : parent.children())
        if (c.type() == pugi::node_element && name == c.name())
            return c;
    return {};
}

// When the document has no element, an unnamed one is appended, so Root is never nil; reading Root
// therefore changes an empty document.
pugi::xml_node rootOf(XmlDocHost &h)
{
    pugi::xml_node r = h.doc->document_element();
    if (!r)
        r = h.doc->append_child(pugi::node_element);
    return r;
}

// An empty string means success. Otherwise the result is pugixml's description plus the byte
// offset, which the load methods return to the script instead of raising.
std::string loadResult(const pugi::xml_parse_result &r)
{
    if (r)
        return {};
    return std::string(r.description()) + " at offset " + std::to_string(r.offset);
}

} // namespace

void registerXmlClasses(Interpreter &in)
{
    using V = std::vector<Value>;
    ClassDef *xml = in.registerClass("TJvSimpleXml", "TComponent");
    xml->create = [](void *) -> void * { return new XmlDocHost; };
    xml->destroy = [](void *p) { delete static_cast<XmlDocHost *>(p); };
    xml->createTakesOwner = true;

    ClassDef *elem = in.registerClass("TJvSimpleXmlElem", "TObject");
    elem->destroy = [](void *p) { delete static_cast<NodeRef *>(p); };
    in.registerClass("TJvSimpleXmlElemClassic", "TJvSimpleXmlElem");
    // Items and Properties objects are NodeRefs too, so both list classes reuse the element's
    // deleter.
    ClassDef *elems = in.registerClass("TJvSimpleXmlElems", "TObject");
    elems->destroy = elem->destroy;
    ClassDef *props = in.registerClass("TJvSimpleXmlProps", "TObject");
    props->destroy = elem->destroy;
    ClassDef *prop = in.registerClass("TJvSimpleXmlProp", "TObject");
    prop->destroy = [](void *p) { delete static_cast<AttrRef *>(p); };

    auto docOf = [](void *p) -> XmlDocHost & { return *static_cast<XmlDocHost *>(p); };
    // The text is parsed into a separate document, which replaces the current one only if parsing
    // succeeded; a failed parse leaves the old document in place and returns the error text.
    xml->method("function LoadFromString(Value: string): string;", [docOf](void *p, V &a, Value *r, std::string &) {
        // A new document, so references into the old one stay valid.
        auto doc = std::make_shared<pugi::xml_document>();
        const std::string text = a[0].toString();
        const std::string err = loadResult(doc->load_buffer(text.data(), text.size()));
        if (err.empty())
            docOf(p).doc = doc;
        r->setString(err);
        return 0;
    });
    // The path passes through checkFile with read access before pugixml opens it; the same
    // replace-on-success rule as LoadFromString applies.
    xml->method("function LoadFromFile(FileName: string): string;", [docOf, &in](void *p, V &a, Value *r, std::string &) {
        std::string path = a[0].toString();
        in.checkFile(FileAccess::Read, path);
        auto doc = std::make_shared<pugi::xml_document>();
        const std::string err = loadResult(doc->load_file(path.c_str()));
        if (err.empty())
            docOf(p).doc = doc;
        r->setString(err);
        return 0;
    });
    // The document is written with two-space indentation to a string stream.
    xml->method("function SaveToString: string;", [docOf](void *p, V &, Value *r, std::string &) {
        std::ostringstream out;
        docOf(p).doc->save(out, "  ");
        r->setString(out.str());
        return 0;
    });
    // The result is always an empty string. A Skip verdict returns without writing and without an
    // error, while a failed write raises EInOutError instead of returning text.
    xml->method("function SaveToFile(FileName: string): string;", [docOf, &in](void *p, V &a, Value *r, std::string &) {
        std::string path = a[0].toString();
        r->setString({});
        if (in.checkFile(FileAccess::Write, path) == FileVerdict::Skip)
            return 0;
        if (!docOf(p).doc->save_file(path.c_str(), "  "))
            throw ScriptException("Unable to write file \"" + a[0].toString() + "\"", "EInOutError");
        return 0;
    });
    // Each read makes a new reference to the host's current document, so it follows a later load
    // only if Root is read again.
    xml->property("property Root: TJvSimpleXmlElemClassic", [docOf](void *p, Value &out) {
        setElement(out, docOf(p).doc, rootOf(docOf(p)));
        return 0;
    });

    // The setter renames the node in place, so every reference to the same node sees the new name.
    elem->property(
        "property Name: string", [](void *p, Value &out) {
            out.setString(node(p).node.name());
            return 0;
        },
        [](void *p, const Value &v) {
            node(p).node.set_name(v.toString().c_str());
            return 0;
        });
    // The value is the element's text child through pugi's text(); setting it on an element
    // without one adds it.
    elem->property(
        "property Value: string", [](void *p, Value &out) {
            out.setString(node(p).node.text().get());
            return 0;
        },
        [](void *p, const Value &v) {
            node(p).node.text().set(v.toString().c_str());
            return 0;
        });
    // The list copies this element's NodeRef (the same doc and node), so it is a live view: later
    // additions and removals show through it.
    elem->property("property Items: TJvSimpleXmlElems", [](void *p, Value &out) {
        out.setObject(new NodeRef(node(p)), "TJvSimpleXmlElems");
        return 0;
    });
    elem->property("property Properties: TJvSimpleXmlProps", [](void *p, Value &out) {
        out.setObject(new NodeRef(node(p)), "TJvSimpleXmlProps");
        return 0;
    });
    // The root's parent is the document node, which is not an element, so the root reads Parent as
    // nil.
    elem->property("property Parent: TJvSimpleXmlElem", [](void *p, Value &out) {
        const pugi::xml_node parent = node(p).node.parent();
        setElement(out, node(p).doc, parent.type() == pugi::node_element ? parent : pugi::xml_node());
        return 0;
    });
    // The child is counted among element children only, matching GetItem's indexes. The result is
    // -1 when the argument is nil or not a child of this element.
    elem->method("function GetChildIndex(AChild: TJvSimpleXmlElem): Integer;", [](void *p, V &a, Value *r, std::string &) {
        const auto *child = static_cast<NodeRef *>(a[0].object());
        int64_t i = 0, found = -1;
        for (pugi::xml_node c : node(p).node.children())
            if (c.type() == pugi::node_element) {
                if (child && c == child->node)
                    found = i;
                ++i;
            }
        r->setInt(found);
        return 0;
    });
    // Every child of any kind and every attribute is removed, unlike Items.Clear, which keeps
    // non-element children. Removal always takes the first one, so none is skipped.
    elem->method("procedure Clear;", [](void *p, V &, Value *, std::string &) {
        pugi::xml_node n = node(p).node;
        while (n.first_child())
            n.remove_child(n.first_child());
        while (n.first_attribute())
            n.remove_attribute(n.first_attribute());
        return 0;
    });

    // Only element children are counted, so Count agrees with the indexes GetItem accepts.
    elems->property("property Count: Integer", [](void *p, Value &out) {
        int64_t n = 0;
        for (pugi::xml_node c : node(p).node.children())
            n += c.type() == pugi::node_element;
        out.setInt(n);
        return 0;
    });
    elems->method("function GetItem(Index: Integer): TJvSimpleXmlElem;", [](void *p, V &a, Value *r, std::string &) {
        setElement(*r, node(p).doc, elementAt(node(p).node, a[0].toInt()));
        return 0;
    });
    elems->method("function GetItemNamed(Name: string): TJvSimpleXmlElem;", [](void *p, V &a, Value *r, std::string &) {
        setElement(*r, node(p).doc, childNamed(node(p).node, a[0].toString()));
        return 0;
    });
    elems->method("procedure Clear;", [](void *p, V &, Value *, std::string &) {
        pugi::xml_node n = node(p).node;
        // The next sibling is saved before c may be removed, because the walk cannot step on from
        // a removed node; text and comment children stay.
        for (pugi::xml_node c = n.first_child(); c;) {
            pugi::xml_node next = c.next_sibling();
            if (c.type() == pugi::node_element)
                n.remove_child(c);
            c = next;
        }
        return 0;
    });
    // An out-of-range index raises EListError inside elementAt before anything is removed.
    elems->method("procedure Delete(Index: Integer);", [](void *p, V &a, Value *, std::string &) {
        node(p).node.remove_child(elementAt(node(p).node, a[0].toInt()));
        return 0;
    });
    // Only the first matching element is removed; when no element matches, nothing happens.
    elems->method("procedure DeleteNamed(Name: string);", [](void *p, V &a, Value *, std::string &) {
        if (pugi::xml_node c = childNamed(node(p).node, a[0].toString()))
            node(p).node.remove_child(c);
        return 0;
    });
    // The new element is appended after all existing children and returned as a reference to it.
    elems->method("function Add(Name: string): TJvSimpleXmlElemClassic;", [](void *p, V &a, Value *r, std::string &) {
        setElement(*r, node(p).doc, node(p).node.append_child(a[0].toString().c_str()));
        return 0;
    });

    props->property("property Count: Integer", [](void *p, Value &out) {
        int64_t n = 0;
        // Every attribute counts; the cast to void only marks the loop variable as unused.
        for (pugi::xml_attribute a : node(p).node.attributes()) {
            (void)a;
            ++n;
        }
        out.setInt(n);
        return 0;
    });
    props->method("function GetItem(Index: Integer): TJvSimpleXmlProp;", [](void *p, V &a, Value *r, std::string &) {
        setAttribute(*r, node(p).doc, attributeAt(node(p).node, a[0].toInt()));
        return 0;
    });
    // A name with no attribute gives a null attribute, which becomes nil.
    props->method("function GetItemNamed(Name: string): TJvSimpleXmlProp;", [](void *p, V &a, Value *r, std::string &) {
        setAttribute(*r, node(p).doc, node(p).node.attribute(a[0].toString().c_str()));
        return 0;
    });
    props->method("procedure Clear;", [](void *p, V &, Value *, std::string &) {
        pugi::xml_node n = node(p).node;
        while (n.first_attribute())
            n.remove_attribute(n.first_attribute());
        return 0;
    });
    // An out-of-range index raises EListError before anything is removed.
    props->method("procedure Delete(Index: Integer);", [](void *p, V &a, Value *, std::string &) {
        node(p).node.remove_attribute(attributeAt(node(p).node, a[0].toInt()));
        return 0;
    });
    props->method("procedure DeleteNamed(Name: string);", [](void *p, V &a, Value *, std::string &) {
        node(p).node.remove_attribute(a[0].toString().c_str());
        return 0;
    });
    // The value is set after the attribute is appended, so the returned reference already carries
    // both name and value.
    props->method("function Add(Name: string; Value: string): TJvSimpleXmlProp;", [](void *p, V &a, Value *r, std::string &) {
        pugi::xml_attribute at = node(p).node.append_attribute(a[0].toString().c_str());
        at.set_value(a[1].toString().c_str());
        setAttribute(*r, node(p).doc, at);
        return 0;
    });

    // The setter renames the attribute in place, so every reference to it sees the change.
    prop->property(
        "property Name: string", [](void *p, Value &out) {
            out.setString(attr(p).attr.name());
            return 0;
        },
        [](void *p, const Value &v) {
            attr(p).attr.set_name(v.toString().c_str());
            return 0;
        });
    prop->property(
        "property Value: string", [](void *p, Value &out) {
            out.setString(attr(p).attr.value());
            return 0;
        },
        [](void *p, const Value &v) {
            attr(p).attr.set_value(v.toString().c_str());
            return 0;
        });
}

} // namespace vgc::pascal
