#pragma once

// The form classes scripts may use to build a small window of their own (TForm, TButton, TEdit,
// TMemo, TLabel, TCheckBox, with TFont and the memo's lines). This library only declares them;
// a front end with windows supplies the controls through a FormHost. Without one, creating a
// form or control ends the script with an error that says so.

#include <string>
#include <vector>

namespace vgc {

namespace pascal {
class Interpreter;
class Value;
} // namespace pascal

// A control, font or list of lines that a script holds. Members are addressed by their names
// as declared (Pascal case); a member that fails throws (the script sees an exception).
class FormObject
{
public:
    virtual ~FormObject() = default;
    virtual void Get(const std::string &name, pascal::Value &out) = 0;
    virtual void Set(const std::string &name, const pascal::Value &in) = 0;
    virtual void Call(const std::string &name, std::vector<pascal::Value> &args, pascal::Value *result) = 0;
    // The default indexed property (the memo's lines).
    virtual void GetAt(const pascal::Value &, pascal::Value &) {}
    virtual void SetAt(const pascal::Value &, const pascal::Value &) {}
};

class FormHost
{
public:
    virtual ~FormHost() = default;
    // A new control of `className` ("TForm", "TButton", ...) owned by `owner` (null for none).
    // The interpreter destroys the object when the script frees it or the run ends.
    virtual FormObject *CreateControl(pascal::Interpreter &in, const std::string &className, FormObject *owner) = 0;
};

// The text of the error a script gets when it creates a control without a host.
extern const char *const kFormsUnavailable;

void registerFormClasses(pascal::Interpreter &in, FormHost *host);

} // namespace vgc
