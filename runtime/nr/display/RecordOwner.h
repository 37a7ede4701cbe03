#pragma once

// The script object a display record was made for, as the record's tables see it. When the
// tables release a record by other means (a release command, the tables going), they tell its
// owner, which then no longer points at it; the tables know nothing else of script.

namespace ostrel::nr {

class RecordOwner {
public:
    virtual void forgetRecord() = 0;

protected:
    ~RecordOwner() = default;
};

} // namespace ostrel::nr
