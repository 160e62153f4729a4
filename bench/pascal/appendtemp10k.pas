program AppendTemp10k;
uses SysUtils;
const
  Count = 10000;
{$I appendtemp.inc}
