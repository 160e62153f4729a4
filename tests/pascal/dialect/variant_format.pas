program VariantFormat;
{ Variants in an array of const count as what they hold, as in Delphi (Free Pascal's Format
  does not take them); %s takes any of them as text. }
var
  v, w, x, b: Variant;
  i: Integer;
begin
  i := 42;
  v := i;
  w := 'text';
  x := 2.5;
  b := True;
  WriteLn(Format('%d|%s|%s|%.2f|%s|%5d|%x', [v, v, w, x, x, v, v]));
  WriteLn(Format('%s and %s', [b, w]));
  try
    WriteLn(Format('%d', [w]));
  except
    on E: Exception do WriteLn(E.ClassName);
  end;
  try
    WriteLn(Format('%s', [Null]));
  except
    on E: Exception do WriteLn(E.ClassName);
  end;
end.
