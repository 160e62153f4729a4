#pragma once

// Classes offered to scripts, registered through the interpreter's public binding
// interface (ClassDef), as any host class is.

namespace vgc::pascal {

class Interpreter;

// TPersistent, TComponent, TStrings and TStringList.
void registerStringListClasses(Interpreter &in);
// The XML document classes (TJvSimpleXml and its elements, element lists and attributes);
// needs TComponent, so registerStringListClasses comes first.
void registerXmlClasses(Interpreter &in);
// The JSON reader (TJsonDocument, TJsonNode, the jk... kinds, JsonEscape and JsonQuote).
void registerJsonClasses(Interpreter &in);

} // namespace vgc::pascal
