// The polymorphic base of everything the formatter queues and stacks, and the
// link record of the stack. Lists own what they hold and destroy it through
// the virtual destructor declared here.
#pragma once

class ANYOBJECT {
  public:
    // Deleting any derived object through an ANYOBJECT pointer runs that
    // object's own destructor. This is the only virtual operation.
    virtual ~ANYOBJECT();
};

// One link of a list: a plain heap record. pPrevious is the item put in just
// before this one (the item below, on a stack), null on the oldest item.
struct LinkItem {
    LinkItem* pPrevious;
    ANYOBJECT* pObject;
};
