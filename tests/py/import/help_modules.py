# Guards the layout of help("modules"): the names of both built-in module maps,
# sorted, in four columns 18 wide, filled column by column, then the closing
# line. The list is that of the test builds, which carry _faultinject.
# requires: _faultinject
help('modules')
# expect: __future__        builtins          io                sys
# expect: __main__          collections       math              traceback
# expect: _faultinject      errno             os
# expect: array             gc                storage
# expect: Plus any modules on the filesystem
