program ForInError;
var
  I, N: Integer;
begin
  N := 3;
  for I in N do
    WriteLn(I);
end.
