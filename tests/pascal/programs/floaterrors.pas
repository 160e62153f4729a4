program FloatErrors;
{ A floating point result that leaves the range of Double raises EOverflow; the float
  exceptions share EMathError as their parent, so one handler catches them all. }
uses SysUtils, Math;
var
  x, y, zero: Double;
  i: Integer;
  s: string;

procedure Attempt(Step: Integer);
begin
  try
    case Step of
      0: y := x * 1e10;
      1: y := -x * 1e10;
      2: y := x + x * 1e8;
      3: y := x / 1e-10;
      4: y := x / zero;
      5: y := zero / zero;
      6: y := 1e-300 * x;
      7: y := Power(10, 400);
      8: y := x - (-x) * 10;
    end;
    s := FloatToStr(y);
    WriteLn(Step, ' no error ', s);
  except
    on E: EOverflow do WriteLn(Step, ' EOverflow: ', E.Message);
    on E: EMathError do WriteLn(Step, ' ', E.ClassName, ': ', E.Message);
  end;
end;

begin
  x := 1e300;
  zero := 0;
  for i := 0 to 8 do
    Attempt(i);
  try
    y := x * x;
  except
    on E: Exception do
      if E is EMathError then
        WriteLn('caught as Exception, is EMathError: ', E.ClassName);
  end;
end.
