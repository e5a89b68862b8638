# Guards the layout of help("modules"): the names of both built-in module maps,
# sorted, in four columns 18 wide, filled column by column, then the closing
# line. The list is that of the test builds, which carry _faultinject.
# requires: _faultinject
help('modules')
# expect: __future__        array             errno             sys
# expect: __main__          builtins          gc                traceback
# expect: _faultinject      collections       math
# expect: Plus any modules on the filesystem
