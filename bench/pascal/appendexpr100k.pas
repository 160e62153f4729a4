program AppendExpr100k;
uses SysUtils;
const
  Count = 100000;
{$I appendexpr.inc}
