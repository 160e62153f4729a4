program AppendExpr10k;
uses SysUtils;
const
  Count = 10000;
{$I appendexpr.inc}
