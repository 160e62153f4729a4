program AppendTemp100k;
uses SysUtils;
const
  Count = 100000;
{$I appendtemp.inc}
