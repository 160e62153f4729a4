program UsesUnits;
{ A unit with interface and implementation parts that itself uses a unit in the simple form. }
uses MathUtil;
var
  p: TPair;
begin
  WriteLn(Twice(Answer), ' ', Describe(5), ' ', Calls);
  Calls := 100;
  WriteLn(Twice(1), ' ', Calls);
  p := MakePair(3, 4);
  WriteLn(p.A + p.B, ' ', Started);
end.
