#pragma once
// What every entry of the front end's table of forms is: an object the
// front end owns and deletes when its stay ends. Forms registered with the
// screen manager also derive from ScreenImpl (ScreenHelpers.h); the others
// bind their widgets in their constructors once their screen exists.
//
// Forms reach each other only through the table (UIFrontEnd::GetForm).
class FrontEndForm {
public:
    virtual ~FrontEndForm() = default;

protected:
    FrontEndForm() = default;
    FrontEndForm(const FrontEndForm&) = delete;
    FrontEndForm& operator=(const FrontEndForm&) = delete;
};
