// __chkstk, which the compiler calls before a frame of more than a page:
// with EAX the frame's size, it touches each page below the stack in turn
// (Windows grows a thread's stack one guard page at a time), then moves the
// stack pointer down by EAX and returns to its caller there.

__asm__(".text\n"
        ".globl __chkstk\n"
        ".globl __alloca_probe\n"
        "__chkstk:\n"
        "__alloca_probe:\n"
        "    pushl %ecx\n"
        "    leal 8(%esp), %ecx\n"      // the caller's stack pointer
        "    cmpl $0x1000, %eax\n"
        "    jb 1f\n"
        "2:\n"
        "    subl $0x1000, %ecx\n"
        "    testl %ecx, (%ecx)\n"      // touch the next page down
        "    subl $0x1000, %eax\n"
        "    cmpl $0x1000, %eax\n"
        "    ja 2b\n"
        "1:\n"
        "    subl %eax, %ecx\n"
        "    testl %ecx, (%ecx)\n"
        "    leal 4(%esp), %eax\n"      // where the return address is
        "    movl %ecx, %esp\n"
        "    movl -4(%eax), %ecx\n"     // the caller's ECX back
        "    pushl (%eax)\n"            // the return address, below the frame
        "    subl %esp, %eax\n"         // EAX as it came
        "    retl\n");
