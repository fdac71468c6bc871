// The polymorphic base of everything the formatter queues and stacks. Lists
// own what they hold and destroy it through the virtual destructor declared
// here.
#pragma once

class ANYOBJECT {
  public:
    // Deleting any derived object through an ANYOBJECT pointer runs that
    // object's own destructor. This is the only virtual operation.
    virtual ~ANYOBJECT();
};
